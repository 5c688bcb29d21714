// mpv's JSON IPC (--input-ipc-server=PATH): other programs drive the player
// with the same commands and properties as its keys, one JSON object a line.
// The connections are served on a thread of their own; their commands are
// run by the player on its thread through a CommandInbox. POSIX: a Unix
// socket (the user's permissions only, 0600, removed at exit); Windows: the
// named pipe \\.\pipe\NAME (a NAME alone is taken as that).
#pragma once

#include <memory>
#include <string>

class CommandInbox;

class IpcServer {
public:
    virtual ~IpcServer() = default;  // says "shutdown" to each client, closes, removes the socket
};

// Listens at path; null with a one-line error ("cannot listen at ...: ...").
std::unique_ptr<IpcServer> ipc_server_open(const std::string& path, CommandInbox& inbox, std::string& error);
