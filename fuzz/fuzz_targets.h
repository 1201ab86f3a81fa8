// The fuzz targets: each takes one input and checks what must hold for any
// input.  libFuzzer drives them (fuzz/*_fuzz.cc); the test suite replays the
// committed corpus and every past finding through them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace twin::fuzz {

void fuzzConfig(const uint8_t* data, size_t size);
void fuzzNumber(const uint8_t* data, size_t size);
void fuzzMailAddress(const uint8_t* data, size_t size);
void fuzzTextLines(const uint8_t* data, size_t size);
void fuzzColourWriter(const uint8_t* data, size_t size);
// The near-duplicate normalisers and engine on fields made from the input.
void fuzzSimilar(const uint8_t* data, size_t size);
// A board of records made from the input, run through the checker and the
// lister in this process, in a scratch board under boardParent.
void fuzzUserRecord(const uint8_t* data, size_t size, const std::string& boardParent);

// A scratch folder in /tmp for the targets that work through files, made
// on first use and removed when the process exits.
std::string scratchFolder();

// The readers of files from outside (fuzz/reader_targets.cc).  Those that
// read through files do so in a scratch folder under boardParent.
void fuzzWatchState(const uint8_t* data, size_t size);
void fuzzAccountCsv(const uint8_t* data, size_t size, const std::string& boardParent);
void fuzzNetworkList(const uint8_t* data, size_t size);
void fuzzRestrictList(const uint8_t* data, size_t size, const std::string& boardParent);
void fuzzMailWalk(const uint8_t* data, size_t size, const std::string& boardParent);

}  // namespace twin::fuzz
