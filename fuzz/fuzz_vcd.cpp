// Fuzzes the VCD importer: an input is one VCD file. What it accepts must hold
// what fuzz_interop.h checks and read back the same from our own exports.
#include "fuzz_artifacts.h"
#include "fuzz_interop.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  FuzzArtifactsUnderBuild(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzCheckImport(
      ImportVcd(std::string_view(reinterpret_cast<const char *>(data), size), FuzzLimits()));
  return 0;
}
