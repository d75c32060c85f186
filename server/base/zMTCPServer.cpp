#include "zMTCPServer.h"

#include <ctime>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Ostrel.h"
#include "zLogger.h"
#include "zSocket.h"

#define NET_LOG(level, ...) \
	do { if (Ostrel::logger) Ostrel::logger->level(__VA_ARGS__); } while (0)

zMTCPServer::zMTCPServer(const std::string& name)
	: name(name), kdpfd(epoll_create1(EPOLL_CLOEXEC)), epfds(8)
{
	if (kdpfd == -1)
		NET_LOG(fatal, "zMTCPServer: 不能创建epoll: %s", strerror(errno));
}

zMTCPServer::~zMTCPServer()
{
	if (kdpfd != -1)
		::close(kdpfd);
	for (const auto& entry : mapper)
	{
		::shutdown(entry.first, SHUT_RD);
		::close(entry.first);
	}
	mapper.clear();
}

bool zMTCPServer::bind(const std::string& label, unsigned short port)
{
	zMutex_scope_lock scope(mlock);
	for (const auto& entry : mapper)
		if (entry.second == port)
		{
			NET_LOG(warn, "端口 %u 已经绑定服务", static_cast<unsigned int>(port));
			return false;
		}
	if (kdpfd == -1)
		return false;

	int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
	if (sock == -1)
	{
		NET_LOG(error, "创建套接口失败");
		return false;
	}
	int on = 1;
	if (setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) == -1)
	{
		NET_LOG(error, "不能设置套接口为可重用状态");
		::close(sock);
		return false;
	}
	int bufSize = zSocket::SOCKET_READBUFFERSIZE;
	if (setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &bufSize, sizeof(bufSize)) == -1)
	{
		::close(sock);
		return false;
	}
	bufSize = zSocket::SOCKET_WRITEBUFFERSIZE;
	if (setsockopt(sock, SOL_SOCKET, SO_SNDBUF, &bufSize, sizeof(bufSize)) == -1)
	{
		::close(sock);
		return false;
	}
	struct sockaddr_in addr;
	memset(&addr, 0, sizeof(addr));
	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_ANY);
	addr.sin_port = htons(port);
	if (::bind(sock, reinterpret_cast<struct sockaddr*>(&addr), sizeof(addr)) == -1)
	{
		NET_LOG(error, "不能绑定服务器端口");
		::close(sock);
		return false;
	}
	if (::listen(sock, MAX_WAITQUEUE) == -1)
	{
		NET_LOG(error, "监听套接口失败");
		::close(sock);
		return false;
	}
	struct epoll_event ev;
	memset(&ev, 0, sizeof(ev));
	ev.events = EPOLLIN;
	ev.data.fd = sock;
	if (epoll_ctl(kdpfd, EPOLL_CTL_ADD, sock, &ev) == -1)
	{
		::close(sock);
		return false;
	}
	mapper[sock] = port;
	if (epfds.size() < mapper.size())
		epfds.resize(mapper.size() + 8);
	NET_LOG(info, "服务器 %s:%u 端口初始化绑定成功", label.c_str(), static_cast<unsigned int>(port));
	return true;
}

int zMTCPServer::accept(Sock2Port& res)
{
	zMutex_scope_lock scope(mlock);
	if (kdpfd == -1)
		return 0;
	// With no port bound this only waits, so an idle loop does not spin.
	int maxEvents = mapper.empty() ? 1 : static_cast<int>(mapper.size());
	int n = epoll_wait(kdpfd, epfds.data(), maxEvents, T_MSEC);
	if (n <= 0)
		return 0;
	int handled = 0;
	bool backOff = false;
	for (int i = 0; i < n; ++i)
	{
		if (!(epfds[i].events & EPOLLIN))
			continue;
		auto it = mapper.find(epfds[i].data.fd);
		if (it == mapper.end())
			continue;
		int fd;
		do
			fd = ::accept(it->first, nullptr, nullptr);
		while (fd == -1 && errno == EINTR);
		if (fd == -1 && (errno == EMFILE || errno == ENFILE))
		{
			// The connection stays pending and the port readable: without a
			// pause the loop would spin until a descriptor is free.
			if (!descriptorsOut)
				NET_LOG(error, "zMTCPServer: 接受连接失败, 描述符用尽: %s", strerror(errno));
			descriptorsOut = true;
			backOff = true;
		}
		else if (fd != -1)
			descriptorsOut = false;
		res.insert(std::make_pair(fd, it->second));
		++handled;
	}
	if (backOff)
	{
		struct timespec pause = {0, T_BACKOFF_MSEC * 1000000L};
		while (nanosleep(&pause, &pause) == -1 && errno == EINTR)
		{
		}
	}
	return handled;
}
