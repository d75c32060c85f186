#include "zWakeup.h"

#include <cerrno>
#include <cstdint>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

zWakeup::zWakeup() : efd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), armed(false) {}

zWakeup::~zWakeup()
{
	if (efd != -1)
		::close(efd);
}

namespace
{
	thread_local zWakeup::Batch* currentBatch = nullptr;
}

zWakeup::Batch::Batch(const zWakeup* self) : self(self), outer(currentBatch)
{
	currentBatch = this;
}

zWakeup::Batch::~Batch()
{
	currentBatch = outer;
	for (const std::shared_ptr<zWakeup>& w : pending)
		w->wake();
}

void zWakeup::wake()
{
	Batch* b = currentBatch;
	if (b)
	{
		if (this == b->self)
			return;
		for (const std::shared_ptr<zWakeup>& w : b->pending)
			if (w.get() == this)
				return;
		std::shared_ptr<zWakeup> keep = weak_from_this().lock();
		if (keep)
		{
			b->pending.push_back(std::move(keep));
			return;
		}
	}
	wakeNow();
}

void zWakeup::wakeNow()
{
	if (efd == -1 || armed.exchange(true))
		return;
	const uint64_t one = 1;
	ssize_t n;
	do
		n = ::write(efd, &one, sizeof(one));
	while (n == -1 && errno == EINTR);
	// EAGAIN: the counter is full, so the owner is signalled already.
}

void zWakeup::consume()
{
	if (efd == -1)
		return;
	uint64_t count;
	ssize_t n;
	do
		n = ::read(efd, &count, sizeof(count));
	while (n == -1 && errno == EINTR);
	// EAGAIN: nothing was signalled. Cleared only after the read, so that
	// a wake() between the two writes again rather than being swallowed
	// by a read that has already happened.
	armed = false;
}

bool zWakeup::wait(int msec)
{
	if (efd == -1)
		return false;
	struct pollfd p;
	p.fd = efd;
	p.events = POLLIN;
	p.revents = 0;
	int rc = ::poll(&p, 1, msec);
	if (rc == 1)
	{
		consume();
		return true;
	}
	return false;
}
