// The JSON IPC on Windows would listen on a named pipe (\\.\pipe\NAME);
// this build does not serve one yet, and says so.
#include "host/ipc_server.h"

std::unique_ptr<IpcServer> ipc_server_open(const std::string& path, CommandInbox& /*inbox*/, std::string& error)
{
    error = "cannot listen at " + path + ": this Windows build has no JSON IPC yet (--input-ipc-server)";
    return nullptr;
}
