// The exported members of the two interface classes.
#include "GMFunctionInterface.h"

// The members are defaulted outside the class, so their code is generated in this translation
// unit, while copying stays memberwise, as with the implicit versions.
CNetSendInterface::CNetSendInterface() = default;
CNetSendInterface::CNetSendInterface(const CNetSendInterface&) = default;
CNetSendInterface& CNetSendInterface::operator=(const CNetSendInterface&) = default;

CGMFunctionInterface::CGMFunctionInterface() = default;
CGMFunctionInterface::CGMFunctionInterface(const CGMFunctionInterface&) = default;
CGMFunctionInterface& CGMFunctionInterface::operator=(const CGMFunctionInterface&) = default;
CGMFunctionInterface::~CGMFunctionInterface() = default;
