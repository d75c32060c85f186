// The single-sign-on check of a user name and password.
// Any thread (the GM okay threads).
#pragma once

#include <string>

// 0 when the service accepts the user name and password; any other value is
// the service's error code or a failure of the call.
int ssoAuth(const std::string& userName, const std::string& passwd, const std::string& endpoint,
		const std::string& action);
