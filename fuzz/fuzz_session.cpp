// Fuzzes the session-file importer (zip through libzip, metadata, chunks of
// unit sizes 1 to 8): an input is one session file. What it accepts must hold
// what fuzz_interop.h checks and read back the same from our own exports.
#include "fuzz_artifacts.h"
#include "fuzz_interop.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  FuzzArtifactsUnderBuild(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzCheckImport(ImportSession(std::span<const uint8_t>(data, size), FuzzLimits()));
  return 0;
}
