#pragma once
/**
 * @file PortMap.h
 * Port numbers (COM1 = 1 ...) to device paths.
 *
 * The path of port N is, first found:
 *  1. the override set with setPortDevicePath() in this library instance;
 *  2. the environment variable AQ_LINK_COM<N> (e.g. AQ_LINK_COM1=/dev/pts/7),
 *     read at every lookup, so tests point a port number at a pseudo-terminal;
 *  3. /dev/ttyS<N-1>.
 * Any path is allowed (/dev/ttyUSB0, a pty, a symlink).
 */

#include <string>

namespace aq::link {

class IniFile;

/** Device path of @p portNumber (1 or more); empty for 0 or less. */
std::string portDevicePath(int portNumber);

/** Overrides the path of one port; an empty path removes the override. */
void setPortDevicePath(int portNumber, const std::string &path);

/** Removes every override. */
void clearPortDevicePaths();

/**
 * Takes overrides from keys COM1, COM2 ... (any case) of @p section of an ini
 * file; empty values are skipped. Returns the number of ports set.
 */
int loadPortDevicePaths(const IniFile &ini, const std::string &section);

} // namespace aq::link
