// The single-sign-on check: one SOAP call to the operator's service that
// validates a user name and password, reduced to one code. Every call makes
// and releases its own SOAP context and connection, so any thread may call
// it, several at once (the GM okay threads do).
#pragma once

struct soap;

// Result codes besides the SOAP runtime's own error numbers.
enum
{
	SSO_OK = 0,          // accepted: return_flag true
	SSO_REJECTED = 512,  // return_flag false, or no return element
};

// Time limits of one call: connecting, each wait for data, and the whole
// exchange once connected (so a service that answers byte by byte cannot hold
// the caller).
constexpr int SSO_CONNECT_TIMEOUT_SEC = 1;
constexpr int SSO_RECV_TIMEOUT_SEC = 3;
constexpr int SSO_TRANSFER_TIMEOUT_SEC = 5;
// The largest answer read.
constexpr unsigned int SSO_MAX_ANSWER_BYTES = 64 * 1024;

// Checks user_name and passwd at endpoint with the SOAPAction action: SSO_OK,
// SSO_REJECTED or the runtime's error number (connection refused or timed
// out, HTTP error, SOAP fault, unreadable answer). An empty endpoint fails at
// once with SOAP_TCP_ERROR and nothing is sent; a null text gives -1.
int ssoAuth(const char* user_name, const char* passwd, const char* endpoint, const char* action);

// A new SOAP context with the time limits above, or null. Released by
// finalSoapEnv.
struct soap* initSoapEnv();
// ssoAuth on a context of initSoapEnv (which it keeps); -1 when the context,
// the user name or the password is missing.
int ssoPwdAuth(struct soap* soap, const char* user_name, const char* passwd, const char* endpoint,
		const char* action);
// Releases a context of initSoapEnv; nothing for null.
void finalSoapEnv(struct soap* soap);
