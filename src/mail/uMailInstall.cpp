#include "uMailInstall.h"

#include "uWorkFlowRuntime.h"
#include "uXSMTP.h"

void InstallMailSender()
{
    TWorkflowRuntime::XSMTPFactory() = [] { return std::unique_ptr<IXSMTP>(std::make_unique<TXSMTP>()); };
}
