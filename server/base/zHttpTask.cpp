/*
 * Binds a connection's socket to its pool; sends go straight to the socket and fail without one.
 */
#include "zHttpTask.h"

zHttpTask::zHttpTask(zHttpTaskPool* pool, int sock, const struct sockaddr_in* addr)
	: pSocket(new zSocket(sock, addr, zSocket::TCPCon_Slave, false)), pool(pool), lifeTime(), delflag(false)
{
}

zHttpTask::~zHttpTask() = default;

bool zHttpTask::sendCmd(const void* pstrCmd, int nCmdLen)
{
	return pSocket && pSocket->sendRawDataIM(pstrCmd, nCmdLen);
}
