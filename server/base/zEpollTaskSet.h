#ifndef OSTREL_ZEPOLLTASKSET_H
#define OSTREL_ZEPOLLTASKSET_H

#include <list>
#include <vector>

#include <sys/epoll.h>
#include <unistd.h>

#include "zNoncopyable.h"

// The tasks of one pool thread and the epoll set of their sockets, polled
// without waiting. Level-triggered; each event's data is its task.
// Not locked: the owning thread's mutex guards it. Task needs
// addEpoll(kdpfd, events, ptr) and delEpoll(kdpfd, events).
template <class Task>
class zEpollTaskSet : private zNoncopyable
{
	public:
		typedef std::list<Task*> List;

		explicit zEpollTaskSet(unsigned int events)
			: kdpfd(epoll_create1(EPOLL_CLOEXEC)), epfds(256), fds_count(0), events(events)
		{
		}
		~zEpollTaskSet()
		{
			if (kdpfd != -1)
				::close(kdpfd);
		}

		// false when the epoll instance could not be created.
		bool good() const { return kdpfd != -1; }
		bool empty() const { return tasks.empty(); }
		size_t size() const { return tasks.size(); }

		// Registers the task's socket and appends the task; false when the
		// kernel refuses.
		bool add(Task* task)
		{
			if (kdpfd == -1 || !task->addEpoll(kdpfd, events, task))
				return false;
			tasks.push_back(task);
			++fds_count;
			if (epfds.size() < fds_count)
				epfds.resize(fds_count + 16);
			return true;
		}

		// Unregisters and drops the task; the task itself stays.
		typename List::iterator remove(typename List::iterator it)
		{
			(*it)->delEpoll(kdpfd, events);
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

		// Ready events without waiting; read them with task(i), events(i).
		int poll()
		{
			if (tasks.empty())
				return 0;
			int n = epoll_wait(kdpfd, epfds.data(), static_cast<int>(fds_count), 0);
			return n < 0 ? 0 : n;
		}
		Task* task(int i) const { return static_cast<Task*>(epfds[i].data.ptr); }
		unsigned int eventsOf(int i) const { return epfds[i].events; }

		List tasks;  // not owned

	private:
		int kdpfd;
		std::vector<struct epoll_event> epfds;
		size_t fds_count;
		const unsigned int events;
};

#endif
