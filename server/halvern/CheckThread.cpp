#include "CheckThread.h"

#include <cstdlib>

#include "GMContainer.h"
#include "Ostrel.h"
#include "zLogger.h"

CheckThread::CheckThread()
	: zThread("zThread"), _one_min(60), _opbroadcast_min(60), _one_hour(3600),
	  _dataSaveDays(static_cast<DWORD>(strtoul(Ostrel::global.get("dataSaveDays").c_str(), nullptr, 10)))
{
}

void CheckThread::run()
{
	while (!isFinal())
	{
		zRTime now;
		if (_one_min(now))
			GMContainer::getInstance().checkMemory();
		if (_opbroadcast_min(now) && Ostrel::global.get("opBroadcast") == "1")
		{
			if (Ostrel::global.get("tavik") == "1")
				CheckTavikBroadCastRule();
			else
			{
				CheckNormalBroadCastRule();
				CheckIMBroadCastRule();
			}
		}
		if (_dataSaveDays != 0 && _one_hour(now))
			_clearBroadcastHistory();
		zThread::msleep(50);
	}
}

// Notice rules are not fired by this build yet.
void CheckThread::CheckNormalBroadCastRule() {}
void CheckThread::CheckIMBroadCastRule() {}
void CheckThread::CheckTavikBroadCastRule() {}
void CheckThread::_clearBroadcastHistory() {}
