// The account interface on the HTTP port: one request line read at once from
// an address of the allow-list (IPContainer), the commands "reg", "chgpass"
// and "info" on gm_account of the privilege database, and the answer
// "code|text", after which the connection is closed.
//
// Threads: everything runs on the zHttpThread that holds the task; several
// tasks run at once on the pool's threads and share the allow-list, the
// database pool and the logger.
#pragma once

#include <string>

#include "zHttpTask.h"

class zProperties;

class HttpTask : public zHttpTask
{
	public:
		// Codes of a reply.
		enum
		{
			RET_OK = 0,         // done
			RET_BAD = 1,        // malformed request, bad or missing parameter, unknown command
			RET_NO_RIGHT = 2,   // the address may not use this command
			RET_DB = 3,         // no database handle, or a statement failed
			RET_NO_ACCOUNT = 4, // no such account
			RET_BAD_PASSWORD = 5,
		};
		// The most that one request may hold.
		static constexpr int MAX_REQUEST = 65535;

		// pool: not owned. Takes over sock; addr is the peer.
		HttpTask(zHttpTaskPool* pool, int sock, const struct sockaddr_in* addr = nullptr);

		// 0 while nothing is there; -1 once answered, or when the peer closed.
		int httpCore() override;

		// Works the request out: the reply's code, its text in text. A
		// parameter whose name or value, decoded, holds a control character
		// (a NUL included; Ostrel::isControl) is refused as a bad parameter
		// (RET_BAD) once the address's right to the command is known, before
		// the patterns are checked and the database is touched.
		int parseURLData(const std::string& urlData, std::string& text);

		// 0 when every present account, password and newpassword matches its
		// pattern (the whole value), 1 otherwise.
		static int check_parameter(const zProperties& paras);
		// The request with the value of every password and newpassword
		// parameter (keys of any letter case, URL-encoded or not) replaced by
		// asterisks, for the log.
		static std::string maskPasswords(const std::string& request);
		// "<code>|<text>"
		static std::string reply(int code, const std::string& text);

	private:
		int reg(const zProperties& paras);
		int chgpass(const zProperties& paras);
		int info(const zProperties& paras, std::string& text);
};
