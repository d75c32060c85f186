// The single-sign-on service's contract as the relay server uses it: one
// operation of SOAP 1.1 in RPC/encoded style. soapcpp2 turns this file into
// the client code at build time (into the build tree).
//
// The operation's elements are in no namespace: the prefix ns2 stands for
// the empty namespace and the client writes them unprefixed
// (SOAP_XML_DEFAULTNS). A single underscore would become a hyphen in XML
// names, hence _USCORE.

//gsoap ns1 schema namespace: urn:wsdl_passport
//gsoap ns1 schema form: unqualified

//gsoap ns2 service name: passport
//gsoap ns2 service style: rpc
//gsoap ns2 service encoding: encoded
//gsoap ns2 service namespace:
//gsoap ns2 schema namespace:

// ns1:ReturnValidateAdOnlyByPasswd
struct ns1__ReturnValidateAdOnlyByPasswd
{
	bool return_USCOREflag;     // the user name and password are valid
	char* return_USCOREremark;  // not read
};

// ns2:ValidateAdOnlyByPasswdResponse; return_ is null when the answer has no
// return element.
struct ns2__ValidateAdOnlyByPasswdResponse
{
	struct ns1__ReturnValidateAdOnlyByPasswd* return_;
};

int ns2__ValidateAdOnlyByPasswd(char* user_USCOREname, char* passwd,
		struct ns2__ValidateAdOnlyByPasswdResponse& result);
