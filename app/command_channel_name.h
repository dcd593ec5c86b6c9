#pragma once
#include <optional>
#include <string>

// Where this user's window listens for the port-number command: a socket in a folder only the
// user can reach, so that no other user can take the name first or listen in its place. nullopt
// (with the reason in *why) when no such folder can be had; the window then takes no commands
// and the sender does not send. The platform's rules live in command_channel_name_posix.cpp.
std::optional<std::string> CommandChannelName(std::string* why = nullptr);
