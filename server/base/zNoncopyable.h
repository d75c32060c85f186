#ifndef OSTREL_ZNONCOPYABLE_H
#define OSTREL_ZNONCOPYABLE_H

// Base of identity objects: locks, threads, sockets, tasks, pools.
class zNoncopyable
{
	protected:
		zNoncopyable() = default;
		~zNoncopyable() = default;

	public:
		zNoncopyable(const zNoncopyable&) = delete;
		zNoncopyable& operator=(const zNoncopyable&) = delete;
};

#endif
