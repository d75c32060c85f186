// The check thread: every minute the send-queue guard of the GM sessions
// (GMContainer::checkMemory), the firing of due notice rules when opBroadcast
// is "1", and every hour the purge of old notice rules when dataSaveDays is
// not 0. Wakes every 50 ms.
//
// Threads: created, started, stopped and deleted by the main thread; run on
// its own thread.
#pragma once

#include "zThread.h"
#include "zTime.h"
#include "zType.h"

class CheckThread : public zThread
{
	public:
		CheckThread();
		~CheckThread() override = default;

		void run() override;

		// One firing of each kind of notice rule.
		void CheckNormalBroadCastRule();
		void CheckIMBroadCastRule();
		void CheckTavikBroadCastRule();

	private:
		// One purge of expired notice rules.
		void _clearBroadcastHistory();

		Timer _one_min;
		Timer _opbroadcast_min;
		Timer _one_hour;
		DWORD _dataSaveDays;
};
