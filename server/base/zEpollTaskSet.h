#ifndef OSTREL_ZEPOLLTASKSET_H
#define OSTREL_ZEPOLLTASKSET_H

#include <list>
#include <memory>
#include <unordered_set>
#include <vector>

#include <sys/epoll.h>
#include <unistd.h>

#include "zNoncopyable.h"
#include "zWakeup.h"

namespace zEpollTaskSetDetail
{
	// Tells a task which thread's wake-up to signal when work for it
	// arrives, for the task classes that have one.
	template <class Task>
	auto attach(Task* task, zWakeup* w, int) -> decltype(task->setWakeup(w), void())
	{
		task->setWakeup(w);
	}
	template <class Task>
	void attach(Task*, zWakeup*, long)
	{
	}
}

// The tasks of one pool thread, the epoll set of their sockets and the
// thread's wake-up (an eventfd in the same set). Level-triggered; each
// event's data is its task. Writability is registered per task only while
// setWriting(task, true) holds.
//
// Threads: wait() runs on the owning thread without its lock; wake() from
// any thread. Everything else is guarded by the owning thread's mutex.
// Task needs addEpoll(kdpfd, events, ptr), modEpoll(kdpfd, events, ptr) and
// delEpoll(kdpfd, events); setWakeup(zWakeup*) when it has one.
template <class Task>
class zEpollTaskSet : private zNoncopyable
{
	public:
		typedef std::list<Task*> List;

		explicit zEpollTaskSet(unsigned int events)
			: kdpfd(epoll_create1(EPOLL_CLOEXEC)), epfds(256), ready(0), fds_count(0), events(events)
		{
			if (kdpfd != -1 && wakeup->good())
			{
				struct epoll_event ev;
				ev.events = EPOLLIN;
				ev.data.ptr = nullptr;
				registered = epoll_ctl(kdpfd, EPOLL_CTL_ADD, wakeup->fd(), &ev) == 0;
			}
		}
		~zEpollTaskSet()
		{
			if (kdpfd != -1)
				::close(kdpfd);
		}

		// false when the epoll instance or the wake-up could not be made.
		bool good() const { return kdpfd != -1 && registered; }
		bool empty() const { return tasks.empty(); }
		size_t size() const { return tasks.size(); }

		// Registers the task's socket, appends the task and wakes the owner;
		// false when the kernel refuses.
		bool add(Task* task)
		{
			if (kdpfd == -1 || !task->addEpoll(kdpfd, events, task))
				return false;
			tasks.push_back(task);
			++fds_count;
			zEpollTaskSetDetail::attach(task, wakeup.get(), 0);
			wakeup->wake();
			return true;
		}

		// Unregisters and drops the task; the task itself stays.
		typename List::iterator remove(typename List::iterator it)
		{
			Task* task = *it;
			zEpollTaskSetDetail::attach(task, static_cast<zWakeup*>(nullptr), 0);
			task->delEpoll(kdpfd, events | EPOLLOUT);
			writing.erase(task);
			--fds_count;
			return tasks.erase(it);
		}
		void remove(Task* task)
		{
			for (auto it = tasks.begin(); it != tasks.end(); ++it)
				if (*it == task)
				{
					remove(it);
					return;
				}
		}

		// Registers or withdraws the task's writability; a task whose send
		// queue is empty must not be registered, or the wait would spin.
		void setWriting(Task* task, bool on)
		{
			if (on == (writing.count(task) != 0))
				return;
			if (!task->modEpoll(kdpfd, on ? events | EPOLLOUT : events, task))
				return;
			if (on)
				writing.insert(task);
			else
				writing.erase(task);
		}

		// Any thread: the owner's wait returns now (or its next one does).
		void wake() { wakeup->wake(); }
		const zWakeup* waker() const { return wakeup.get(); }

		// Owning thread, with its lock: room for every event of the next wait.
		void prepareWait()
		{
			if (epfds.size() < fds_count + 1)
				epfds.resize(fds_count + 17);
		}
		// Owning thread, without its lock: waits at most msec for events or
		// a wake-up; the number of task events, read with task(i) and
		// eventsOf(i) once the lock is taken again.
		int wait(int msec)
		{
			int n = epoll_wait(kdpfd, epfds.data(), static_cast<int>(epfds.size()), msec);
			ready = 0;
			for (int i = 0; i < n; ++i)
			{
				if (epfds[i].data.ptr == nullptr)
					wakeup->consume();
				else
					epfds[ready++] = epfds[i];
			}
			return ready;
		}
		Task* task(int i) const { return static_cast<Task*>(epfds[i].data.ptr); }
		unsigned int eventsOf(int i) const { return epfds[i].events; }

		List tasks;  // not owned

	private:
		int kdpfd;
		std::shared_ptr<zWakeup> wakeup = zWakeup::create();
		bool registered = false;
		// Filled by wait, read by the owner; resized only by the owner.
		std::vector<struct epoll_event> epfds;
		int ready;
		size_t fds_count;
		std::unordered_set<Task*> writing;  // tasks registered for writability
		const unsigned int events;
};

#endif
