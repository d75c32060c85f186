#include "SsoAuth.h"

#include "Ostrel.h"
#include "zLogger.h"

// No single-sign-on client is built in yet: every login through it is refused.
int ssoAuth(const std::string& /*userName*/, const std::string& /*passwd*/, const std::string& endpoint,
		const std::string& /*action*/)
{
	Ostrel::logger->error("单点登录未启用, 拒绝登录 (endpoint: %s)", endpoint.c_str());
	return 1;
}
