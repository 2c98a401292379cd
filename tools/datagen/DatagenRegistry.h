// The data generator's parts: each source file of the generator that writes a
// kind of asset registers one step here at start-up; the driver runs the steps
// in order of their rank, then packs the data folder. A step gets the output
// root (the folder beside the built program: it writes into "<out>/data/..." or
// "<out>/ed/...") and returns false (after printing why) when it failed.
#pragma once

#include <string>
#include <vector>

namespace datagen {

struct Step {
  const char* name;  // shown in the report and chosen by --only NAME
  int rank;          // lower ranks run first (pictures 100, sounds 200, music 300, models 400, tables 500)
  bool (*run)(const std::string& outDir);
};

inline std::vector<Step>& Steps() {
  static std::vector<Step> steps;
  return steps;
}

// One file-scope object per step: static const datagen::Register reg{{"sounds", 200, &WriteSounds}};
struct Register {
  explicit Register(Step step) { Steps().push_back(step); }
};

}  // namespace datagen
