/*
 * Holds writes in a queue while the database is away and replays them from the front. The public
 * calls take the lock, and the two Locked helpers run under it. write drains the queue before it
 * tries a new record, so a record that finds others still waiting is queued or handed back
 * untried. What a failed try may have sent is remembered in the entry and told to the next try.
 */
#include "PendingRecords.h"

#include "NoticeSettings.h"
#include "Ostrel.h"
#include "zLogger.h"

namespace halvern {

bool connectionLost(zDBConnPool* pool, connHandleID handle)
{
	if (!pool)
		return true;
	// The client library's own errors (CR_MIN_ERROR to CR_MAX_ERROR): the
	// server gone, the connection lost, none to be made.
	const unsigned int e = pool->getLastError(handle);
	return e >= 2000 && e <= 2999;
}

std::size_t pendingRecordsLimit()
{
	// A missing or malformed setting gives 0, and keepLocked then turns down even the first
	// record.
	return settingNumber(Ostrel::global.get("pendingRecords"));
}

PendingRecords& PendingRecords::instance()
{
	static PendingRecords records;
	return records;
}

PendingRecords::Result PendingRecords::write(std::unique_ptr<PendingWrite> w, bool keep)
{
	zMutex_scope_lock l(lock);
	flushLocked();
	// Entries left after the flush mean the database is still away. w has not been tried, hence
	// maybeWritten is false.
	if (!entries.empty())
		return keep ? keepLocked(std::move(w), false) : NOT_KEPT;
	bool sent = false;
	switch (w->write(false, sent))
	{
		case PendingWrite::WRITTEN:
			return STORED;
		case PendingWrite::REFUSED:
			Ostrel::logger->error("数据库拒绝写入, 记录未保存: %s", w->describe().c_str());
			return LOST;
		case PendingWrite::AWAY:
			break;
	}
	return keep ? keepLocked(std::move(w), sent) : NOT_KEPT;
}

PendingRecords::Result PendingRecords::keepLocked(std::unique_ptr<PendingWrite> w, bool maybeWritten)
{
	const std::size_t limit = pendingRecordsLimit();
	if (entries.size() >= limit)
	{
		Ostrel::logger->error("数据库不可用且待写记录已达上限%u条, 记录未保存: %s", static_cast<unsigned int>(limit),
				w->describe().c_str());
		return LOST;
	}
	w->detach();
	Ostrel::logger->error("数据库不可用, 记录暂存于内存, 数据库恢复后写入(待写%u条): %s",
			static_cast<unsigned int>(entries.size() + 1), w->describe().c_str());
	entries.push_back(Entry{std::move(w), maybeWritten});
	return KEPT;
}

void PendingRecords::flushLocked()
{
	while (!entries.empty())
	{
		Entry& e = entries.front();
		bool sent = false;
		const PendingWrite::Outcome o = e.w->write(e.maybeWritten, sent);
		if (o == PendingWrite::AWAY)
		{
			// The flag is only raised here: a later try that sends nothing must not wipe out an
			// earlier doubt.
			if (sent)
				e.maybeWritten = true;
			return;
		}
		if (o == PendingWrite::WRITTEN)
			Ostrel::logger->info("暂存记录已写入数据库(余%u条): %s", static_cast<unsigned int>(entries.size() - 1),
					e.w->describe().c_str());
		else
			Ostrel::logger->error("数据库拒绝写入暂存记录, 记录未保存: %s", e.w->describe().c_str());
		// A refused record is dropped like a written one, or it would block those behind it. e
		// dangles from here on.
		entries.pop_front();
	}
}

std::size_t PendingRecords::flush()
{
	zMutex_scope_lock l(lock);
	flushLocked();
	return entries.size();
}

std::size_t PendingRecords::size()
{
	zMutex_scope_lock l(lock);
	return entries.size();
}

void PendingRecords::abandon()
{
	zMutex_scope_lock l(lock);
	const std::size_t n = entries.size();
	std::size_t i = 0;
	for (const Entry& e : entries)
		Ostrel::logger->error("Halvern停止时数据库仍不可用, 记录未写入(%u/%u): %s", static_cast<unsigned int>(++i),
				static_cast<unsigned int>(n), e.w->describe().c_str());
	entries.clear();
}

}  // namespace halvern
