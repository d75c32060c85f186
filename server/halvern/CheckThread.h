// The check thread: every minute the send-queue guard of the GM sessions
// (GMContainer::checkMemory), the firing of due notice rules when opBroadcast
// is "1" (the second game's rules as cmd 136 when tavik is "1"), and every
// hour the purge of notice rules whose stop time lies more than dataSaveDays
// back, when dataSaveDays is not 0; every second the writes kept while the
// database was away (records that reached the game, deletes of online rows)
// are tried again. Wakes every 50 ms.
//
// Threads: created, started, stopped and deleted by the main thread; run
// on its own thread. runOnce is the body of one pass: tests call it on a
// thread of their own (with the thread not started) and move the framework
// clock between passes.
#pragma once

#include "zThread.h"
#include "zTime.h"
#include "zType.h"

class CheckThread : public zThread
{
	public:
		// Reads dataSaveDays once.
		CheckThread();
		~CheckThread() override = default;

		void run() override;
		// One pass at the time now: whatever of the three timers is due.
		void runOnce(const zRTime& now);

		// One firing of each kind of notice rule.
		void CheckNormalBroadCastRule();
		void CheckIMBroadCastRule();
		void CheckTavikBroadCastRule();

	private:
		// One selection of ordinary, respectively second-game rules.
		void _CheckNormalBroadCastRule(const char* condition);
		void _CheckTavikBroadCastRule(const char* condition);
		// One purge of expired notice rules.
		void _clearBroadcastHistory();

		Timer _one_sec;
		Timer _one_min;
		Timer _opbroadcast_min;
		Timer _one_hour;
		DWORD _dataSaveDays;
};
