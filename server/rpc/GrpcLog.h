#pragma once
// gRPC's own diagnostics go to the server's log file, not to its output: a failed start is said
// once, in the server's words, and the library's detail stays at hand in the log.
void SendGrpcLogToLogFile();
