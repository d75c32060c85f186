// One link to an information server: an outgoing framework link with
// compressed bodies that greets the server with the null command and the
// chat request, relays what the server sends to the GM sessions by the
// route table (InfoRoutes.h) and stores blog reports in the day's
// punish_space_ table.
//
// Threads: connect runs on the tick thread; msgParse, the family handlers and
// recordReportBlog on the pool's I/O thread; addToContainer on the check-wait
// thread, removeFromContainer on the I/O thread. sendCmd from any thread.
#pragma once

#include <string>

#include "zNullCmd.h"
#include "zTCPClientTask.h"

class InfoClient;
class InfoRelay;
class zDBConnPool;

// The owner of the links, as a link sees it.
class InfoLinkHost
{
	public:
		// The link became established, or left that state.
		virtual void add(InfoClient* client) = 0;
		virtual void remove(InfoClient* client) = 0;
		// Where relayed commands go; null drops them.
		virtual InfoRelay* relay() = 0;
		// The pool that holds gm_mysql (hash data 0); null: nothing is stored.
		virtual zDBConnPool* dbPool() = 0;

	protected:
		virtual ~InfoLinkHost() = default;
};

class InfoClient : public zTCPClientTask
{
	public:
		// Bytes of the blog report's picture column; a picture this long or
		// longer is not stored.
		static constexpr unsigned int MAX_BLOG_PICTURE = 15360;

		InfoClient(const std::string& ip, unsigned short port, InfoLinkHost& host);
		~InfoClient() override;

		// Opens the connection, then sends (0, 0) and the chat request.
		bool connect() override;
		// Hands the command to its family's handler; false (and an error
		// line) when no handler takes it.
		bool msgParse(const Cmd::t_NullCmd* ptNullCmd, const unsigned int nCmdLen) override;
		void addToContainer() override;
		void removeFromContainer() override;
		// The session's send-queue guard, on this link's queue: a link whose
		// information server stops reading is dropped (and reconnected).
		void queueGrown(unsigned int bytes) override;

		// The family handlers: false when the family does not take the para.
		bool msgParse_kestro(const Cmd::t_NullCmd* ptNullCmd, unsigned int nCmdLen);
		bool msgParse_queueGm(const Cmd::t_NullCmd* ptNullCmd, unsigned int nCmdLen);
		bool msgParse_common(const Cmd::t_NullCmd* ptNullCmd, unsigned int nCmdLen);
		bool msgParse_loginServer(const Cmd::t_NullCmd* ptNullCmd, unsigned int nCmdLen);
		bool msgParse_tavikCmd(const Cmd::t_NullCmd* ptNullCmd, unsigned int nCmdLen);

		// Stores one blog report (128/37) in the table of its day; false when
		// it is not stored.
		bool recordReportBlog(const Cmd::t_NullCmd* ptNullCmd, unsigned int nCmdLen);

		// The statement that creates a day's blog-report table.
		static std::string spaceTableStatement(const std::string& table);
		// "punish_space_YYYYMMDD" of the local day of t.
		static std::string spaceTableName(time_t t);

	private:
		// Relays by the route table; false when (cmd, para) has no route.
		bool route(const Cmd::t_NullCmd* ptNullCmd, unsigned int nCmdLen);
		void relayReportBlog(const Cmd::t_NullCmd* ptNullCmd, unsigned int nCmdLen);

		InfoLinkHost& host;  // not owned: the manager outlives its links
};
