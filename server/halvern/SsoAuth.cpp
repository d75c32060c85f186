#include "SsoAuth.h"

#include <sys/socket.h>

#include "soapH.h"
#include "passport.nsmap"

struct soap* initSoapEnv()
{
	// Unprefixed elements in no namespace for the operation (see the
	// contract); default namespaces for the envelope.
	struct soap* soap = soap_new1(SOAP_XML_DEFAULTNS);
	if (!soap)
		return nullptr;
	soap->connect_timeout = SSO_CONNECT_TIMEOUT_SEC;
	soap->recv_timeout = SSO_RECV_TIMEOUT_SEC;
	soap->transfer_timeout = SSO_TRANSFER_TIMEOUT_SEC;
	// A closed connection is an error code, never a signal; an answer is a
	// few hundred bytes, so a huge one is refused before it is held.
	soap->socket_flags = MSG_NOSIGNAL;
	soap->recv_maxlength = SSO_MAX_ANSWER_BYTES;
	return soap;
}

void finalSoapEnv(struct soap* soap)
{
	if (!soap)
		return;
	soap_destroy(soap);
	soap_end(soap);
	soap_free(soap);
}

int ssoPwdAuth(struct soap* soap, const char* user_name, const char* passwd, const char* endpoint,
		const char* action)
{
	if (!soap || !user_name || !passwd)
		return -1;
	if (!endpoint || !*endpoint)
		return SOAP_TCP_ERROR;
	ns2__ValidateAdOnlyByPasswdResponse result;
	// The generated call takes non-const texts but does not change them.
	const int error = soap_call_ns2__ValidateAdOnlyByPasswd(soap, endpoint, action ? action : "",
			const_cast<char*>(user_name), const_cast<char*>(passwd), result);
	int code;
	if (error != SOAP_OK)
		code = error;
	else
		code = result.return_ && result.return_->return_USCOREflag ? SSO_OK : SSO_REJECTED;
	soap_destroy(soap);
	soap_end(soap);
	soap_closesock(soap);
	return code;
}

int ssoAuth(const char* user_name, const char* passwd, const char* endpoint, const char* action)
{
	if (!user_name || !passwd)
		return -1;
	struct soap* soap = initSoapEnv();
	if (!soap)
		return SOAP_EOM;
	const int code = ssoPwdAuth(soap, user_name, passwd, endpoint, action);
	finalSoapEnv(soap);
	return code;
}
