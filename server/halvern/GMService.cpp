/*
 * Brings the relay server up step by step, sends accepted sockets to the pool of their port and
 * takes the parts down again. The steps of init build on one another, and it returns false at the
 * first failure the server cannot live with, leaving what exists so far in place. final therefore
 * tests for most parts before it stops them. Settings are kept as text in Ostrel::global;
 * applyLimits turns the connection limits into numbers at start and again after a reload.
 */
#include "GMService.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "CheckThread.h"
#include "GMConfile.h"
#include "GMContainer.h"
#include "GMOnlineManager.h"
#include "GMTask.h"
#include "HttpTask.h"
#include "HalvernText.h"
#include "IPContainer.h"
#include "InfoClientManager.h"
#include "NetTypeMap.h"
#include "NoticeSettings.h"
#include "Ostrel.h"
#include "PendingRecords.h"
#include "ServerACL.h"
#include "zDBConnPool.h"
#include "zHttpTaskPool.h"
#include "zLogger.h"
#include "zMetaData.h"
#include "zSocket.h"
#include "zString.h"
#include "zTCPTaskPool.h"

CheckThread* GMService::pCheckThread = nullptr;
zDBConnPool* GMService::dbConnPool = nullptr;
MetaData* GMService::authMetaData = nullptr;

// The result lies between 0 and 3, the same range as the pool ids init registers. A first word of
// 10 (binary 1010) gives 2, the id of priv_mysql; null data gives 0. Data that is not null must
// hold at least one unsigned int.
unsigned int infoHashCode(const void* data)
{
	return data ? (*static_cast<const unsigned int*>(data) & 3) : 0;
}

// Has to run before the configuration is loaded, since a later call would put these values over
// the loaded ones. The values are text and are parsed where they are used: loginTimeout and
// httpTimeout count seconds, send_size_total counts MiB.
void putHalvernDefaults()
{
	Ostrel::global.set("kestroPort", "9904");
	Ostrel::global.set("httpPort", "9905");
	Ostrel::global.set("logfilename", "/tmp/halvern.log");
	Ostrel::global.set("checkGMOnline", "1");
	Ostrel::global.set("checkSSO", "0");
	Ostrel::global.set("localcheck", "1");
	Ostrel::global.set("idReqAmount", "500");
	Ostrel::global.set("dataSaveDays", "0");
	Ostrel::global.set("sendToAllInfo", "0");
	Ostrel::global.set("shutdown_delay", "0");
	Ostrel::global.set("loginTimeout", "30");
	Ostrel::global.set("maxConnPerIP", "256");
	Ostrel::global.set("httpTimeout", "5");
	Ostrel::global.set("httpMaxConns", "64");
	Ostrel::global.set("send_size_total", "512");
	Ostrel::global.set("pendingRecords", "10000");
}

// The ports stay 0 until init reads them, and tickStarted stays false until the clock thread runs,
// which tells final whether there is a thread to join.
GMService::GMService() : zMNetService("GMService"), kestroPort(0), httpPort(0), tickStarted(false) {}

// Defined here and not in the header, where the pool types are merely declared: unique_ptr needs
// the complete type to delete its object. After final both pointers are empty and the resets do
// nothing.
GMService::~GMService()
{
	httpPool.reset();
	kestroPool.reset();
}

namespace {

// How the database pool meets an outage (zDBConnPool::setOutageHandling).
const unsigned int DB_PING_MILLIS = 500;
const unsigned int DB_RETRY_MILLIS = 1000;

// Text without leading digits gives 0, and a larger number keeps its low 16 bits: "70000" becomes
// 4464.
unsigned short portOf(const char* key)
{
	return static_cast<unsigned short>(strtoul(Ostrel::global.get(key).c_str(), nullptr, 10));
}

// Text without leading digits gives 0, which for loginTimeout switches the login limit off.
unsigned int numberOf(const char* key)
{
	return static_cast<unsigned int>(strtoul(Ostrel::global.get(key).c_str(), nullptr, 10));
}

// The peer address of an accepted socket as dotted text, "" when unknown.
std::string peerOf(int sock)
{
	struct sockaddr_in addr;
	socklen_t len = sizeof(addr);
	char text[INET_ADDRSTRLEN] = "";
	if (getpeername(sock, reinterpret_cast<struct sockaddr*>(&addr), &len) != 0 || addr.sin_family != AF_INET ||
			inet_ntop(AF_INET, &addr.sin_addr, text, sizeof(text)) == nullptr)
		return "";
	return text;
}

// Seconds between the registry's creation and the check thread's start:
// startDelay when it is a number, otherwise 10.
unsigned int startDelay()
{
	const std::string v = Ostrel::global.get("startDelay");
	char* end = nullptr;
	unsigned long n = strtoul(v.c_str(), &end, 10);
	// The whole text must be a number: "30" gives 30 and "0" gives 0, but "30s" stops at the s and
	// gives 10. Empty text needs its own test, because strtoul leaves end at the terminator there
	// and the result would be 0.
	return v.empty() || *end != '\0' ? 10 : static_cast<unsigned int>(n);
}

}  // namespace

bool GMService::init()
{
	zLogger* log = Ostrel::logger;

	// A block of notice ids holds at least one id.
	if (halvern::noticeIdBlockSize() == 0)
	{
		log->error("idReqAmount 必须是不小于1的整数, 当前为\"%s\"", Ostrel::global.get("idReqAmount").c_str());
		return false;
	}

	NetTypeMap::newInstance();
	NetTypeMap::getInstance().add(zSocket::getIPByIfName(Ostrel::global.get("if_CNC").c_str()), if_CNC);
	NetTypeMap::getInstance().add(zSocket::getIPByIfName(Ostrel::global.get("if_CTC").c_str()), if_CTC);

	ServerACL::newInstance();
	unsigned int zoneCode = 0;
	std::string zoneError;
	if (!ServerACL::checkZoneHashCode(zoneCode, zoneError))
	{
		log->error("区数据库配置错误: %s", zoneError.c_str());
		return false;
	}

	// A database that does not answer costs a take at most half a second; one
	// that cannot be reached gives no handle at once, and the pool tries it
	// again every second until it answers (the writes kept meanwhile follow).
	zDBConnPool::setOutageHandling(DB_PING_MILLIS, DB_RETRY_MILLIS);
	dbConnPool = zDBConnPool::newInstance(infoHashCode);
	// The position of a name is the pool id of its database, so reordering the list would send the
	// users of an id to another database.
	const char* const keys[] = {"gm_mysql", "sense_mysql", "priv_mysql", "queue_mysql"};
	for (unsigned int id = 0; id < 4; ++id)
	{
		const std::string url = Ostrel::global.get(keys[id]);
		if (!dbConnPool || !dbConnPool->putURL(id, url.c_str()))
		{
			log->error("连接数据库失败 %s", halvern::maskUrl(Ostrel::global.get("mysql")).c_str());
			log->error("%s: %s", keys[id], halvern::maskUrl(url).c_str());
			return false;
		}
	}

	authMetaData = MetaData::newInstance("");
	if (!authMetaData || !authMetaData->init(Ostrel::global.get("priv_mysql")))
	{
		log->error("读取权限数据库表结构失败 %s", halvern::maskUrl(Ostrel::global.get("priv_mysql")).c_str());
		return false;
	}

	// Unlike the failures above, this one lets the server start, with an empty zone list.
	if (!ServerACL::getInstance().setDBConnPool(dbConnPool))
		log->warn("区数据库不可用 %s, 区列表为空", halvern::maskUrl(Ostrel::global.get("zoneInfo_mysql")).c_str());

	if (!zMNetService::init())
		return false;

	// The links come before the pools and listeners because GMTask::forward sends through this
	// manager.
	InfoClientManager::newInstance();
	if (!InfoClientManager::getInstance().init())
	{
		log->error("初始化信息服务器连接失败");
		return false;
	}
	InfoTimeTick::newInstance();
	if (!InfoTimeTick::getInstance().start())
	{
		log->error("启动时钟线程失败");
		return false;
	}
	// Set once start has succeeded, so that final does not join a thread that was not started.
	tickStarted = true;

	std::string state = Ostrel::global.get("initThreadPoolState");
	Ostrel::to_lower(state);
	// The lower-case form is written back, so later readers of the setting see the same spelling.
	// "Repair" becomes "repair" and gives pool state 1; a value other than repair or maintain
	// gives 0.
	Ostrel::global.set("initThreadPoolState", state);
	const int poolState = state == "repair" || state == "maintain" ? 1 : 0;

	kestroPool.reset(new zTCPTaskPool(atoi(Ostrel::global.get("threadPoolCapacity").c_str()), poolState));
	if (!kestroPool->init())
	{
		log->error("初始化GM任务池失败");
		return false;
	}
	httpPool.reset(new zHttpTaskPool());
	if (!httpPool->init())
	{
		log->error("初始化HTTP任务池失败");
		return false;
	}

	// Comes after both pools exist, since applyLimits skips a missing pool, and before the ports
	// are bound, so the limits already hold for the first connection.
	applyLimits();

	Ostrel::global.set("kestro_IP", zSocket::getIPByIfName("eth0"));
	log->info("网卡eth0的ip: %s", Ostrel::global.get("kestro_IP").c_str());

	// The members are set before the bind because newTCPTask recognises a listener by comparing
	// srcPort with them.
	kestroPort = portOf("kestroPort");
	httpPort = portOf("httpPort");
	if (!bind("kestro端口", kestroPort))
	{
		log->error("绑定端口失败: %u", kestroPort);
		return false;
	}
	if (!bind("web服务端口", httpPort))
	{
		log->error("绑定端口失败: %u", httpPort);
		return false;
	}

	GMContainer::newInstance();
	GMOnlineManager::newInstance();

	// Holds the main thread, 10 seconds by default. newTCPTask runs on the same thread, so no
	// socket is handed to a pool in the meantime.
	zThread::sleep(static_cast<long>(startDelay()));

	pCheckThread = new CheckThread();
	if (!pCheckThread->start())
	{
		log->error("启动公告线程失败");
		return false;
	}
	log->info("Halvern 启动完成, GM端口 %u, HTTP端口 %u", kestroPort, httpPort);
	return true;
}

// The new task is given the socket. When the pool refuses the task it is still owned here and is
// deleted; after a successful add it belongs to the pool and must not be touched again.
void GMService::newTCPTask(const int sock, const unsigned short srcPort)
{
	if (srcPort == kestroPort && kestroPool)
	{
		GMTask* task = new GMTask(kestroPool.get(), sock);
		if (!kestroPool->addVerify(task))
			delete task;
		return;
	}
	if (srcPort == httpPort && httpPool)
	{
		// Only the addresses of the allow-list get a connection held.
		IPContainer* allowed = IPContainer::instancePtr();
		const std::string peer = peerOf(sock);
		if (!allowed || !allowed->hasIp(peer))
		{
			Ostrel::logger->debug("IP %s 无权访问, 关闭连接", peer.c_str());
			while (::close(sock) == -1 && errno == EINTR)
			{
			}
			return;
		}
		HttpTask* task = new HttpTask(httpPool.get(), sock);
		if (!httpPool->addHttp(task))
			delete task;
		return;
	}
	// Reached when the port matches neither listener or its pool does not exist. No task has taken
	// the socket, so it is closed here.
	while (::close(sock) == -1 && errno == EINTR)
	{
	}
}

// A failed load is logged and the current settings are applied once more. Ports and thread pool
// capacity are read in init alone, so changing them takes a restart.
void GMService::reloadConfig()
{
	GMConfile conf;
	if (!conf.load("Halvern"))
		Ostrel::logger->error("重新读取配置文件失败");
	Ostrel::logger->setLevel(Ostrel::global.get("log"));
	applyLimits();
	Ostrel::logger->info("重新读取配置文件 configGM.xml");
}

void GMService::applyLimits()
{
	GMTask::setLoginLimit(numberOf("loginTimeout"));
	// MiB queued for all GM connections together; 0: no cap.
	const unsigned long long totalMiB = strtoull(Ostrel::global.get("send_size_total").c_str(), nullptr, 10);
	// Converts MiB to bytes without overflow: 512 gives 536870912, and from 2^44 MiB on, where the
	// product would no longer fit 64 bits, the largest value is used.
	zTCPTask::setQueuedCap(totalMiB > (~0ULL >> 20) ? ~0ULL : totalMiB * 1048576ULL);
	if (kestroPool)
		kestroPool->setMaxConnsPerAddress(static_cast<int>(numberOf("maxConnPerIP")));
	if (httpPool)
	{
		httpPool->setIdleLimit(numberOf("httpTimeout") * 1000);
		httpPool->setMaxConns(numberOf("httpMaxConns"));
	}
}

// Stops the sources of work before the things they use. Listeners go first, so no session is
// added; then the threads and pools that could still call the managers; then the managers; and the
// database pool last, because the kept records are still tried against it.
void GMService::final()
{
	zLogger* log = Ostrel::logger;
	log->info("停止服务: 关闭监听端口");
	zMNetService::final();

	if (InfoTimeTick::instancePtr())
	{
		log->info("停止服务: 停止时钟线程");
		if (tickStarted)
		{
			InfoTimeTick::getInstance().final();
			InfoTimeTick::getInstance().join();
		}
		InfoTimeTick::delInstance();
	}

	if (kestroPool)
	{
		log->info("停止服务: 删除GM任务池");
		// The sessions end here, while the registry, the online table and the information-server
		// links still exist; GMTask reaches for these three when a session goes offline.
		kestroPool.reset();
	}
	if (httpPool)
	{
		log->info("停止服务: 删除HTTP任务池");
		httpPool.reset();
	}

	if (pCheckThread)
	{
		log->info("停止服务: 停止公告线程");
		// final asks the thread to stop and join waits until it has. Deleting the object before
		// the join would take it away from under the running thread.
		pCheckThread->final();
		pCheckThread->join();
		delete pCheckThread;
		pCheckThread = nullptr;
	}

	// No session is left to add a record: the last try of those kept, then
	// each one still kept into the log, whole.
	if (halvern::PendingRecords::instance().size())
	{
		log->info("停止服务: 写入暂存记录");
		halvern::PendingRecords::instance().flush();
		halvern::PendingRecords::instance().abandon();
	}

	if (InfoClientManager::instancePtr())
	{
		log->info("停止服务: 删除信息服务器管理器");
		InfoClientManager::delInstance();
	}

	if (authMetaData)
	{
		log->info("停止服务: 删除表元数据");
		delete authMetaData;
		authMetaData = nullptr;
	}

	if (GMContainer::instancePtr())
	{
		log->info("停止服务: 删除会话注册表");
		GMContainer::delInstance();
	}
	if (GMOnlineManager::instancePtr())
	{
		log->info("停止服务: 删除在线表管理器");
		GMOnlineManager::delInstance();
	}
	log->info("停止服务: 删除网络类型表");
	NetTypeMap::delInstance();
	ServerACL::delInstance();

	if (dbConnPool)
	{
		log->info("停止服务: 删除数据库连接池");
		zDBConnPool::delInstance(&dbConnPool);
	}
}
