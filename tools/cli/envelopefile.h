// Reading the store files the subcommands take as arguments (a source's
// "dedup-cache.json", "review-decisions.json", asset lists): one way of
// reading and of naming the file in what goes wrong.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>

#include "storage/json/storejson.h"
#include "tools/cli/command.h"

namespace pq::cli {

// The whole content of a regular file, or of standard input for "-", at
// most 256 MiB (the stores' own limit): a device, a FIFO or a huge file is
// refused at once instead of read for ever. Throws std::runtime_error
// "PATH: reason" (or "standard input: reason") when it cannot be read.
std::string readWholeFile(const std::string& path);

// The envelope in a store file, decoded by Envelope::decoded. Throws
// std::runtime_error "PATH: problem" when the file cannot be read or is not
// an envelope.
template <class Envelope>
Envelope readStoreEnvelope(const std::string& path)
{
    const std::string text = readWholeFile(path);
    try {
        return Envelope::decoded(text);
    } catch (const storage::StoreJsonError& e) {
        throw std::runtime_error(path + ": " + e.what());
    }
}

// Says on standard error what a read dropped as unsound, as the stores log it.
// `what` names one entry ("group"); more get an "s".
inline void reportDropped(const char* command, const std::string& path, std::size_t dropped, const char* what)
{
    if (dropped)
        std::fprintf(stderr, "pelloquintar-cli %s: %s: dropped %zu unsound %s%s\n", command, path.c_str(), dropped,
                     what, dropped == 1 ? "" : "s");
}

// The two envelopes of `COMMAND A.json B.json`. On a problem prints
// "pelloquintar-cli COMMAND: PATH: problem" on standard error and answers
// false.
template <class Envelope>
bool readEnvelopePair(const Arguments& arguments, const char* command, Envelope& first, Envelope& second)
{
    try {
        first = readStoreEnvelope<Envelope>(arguments[0]);
        second = readStoreEnvelope<Envelope>(arguments[1]);
    } catch (const std::runtime_error& error) {
        std::fprintf(stderr, "pelloquintar-cli %s: %s\n", command, error.what());
        return false;
    }
    return true;
}

} // namespace pq::cli
