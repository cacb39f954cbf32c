// Replays a seed corpus and a bounded number of pseudo-random mutations of
// it through a libFuzzer entry point, for a short run inside `make test`
// with the sanitizers of the native build. `make fuzz` runs the real thing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// A directory that cannot be opened yields an empty list and an unreadable file is skipped, so a
// wrong path shows up only as a lower total in the final message. Seeds come in readdir order,
// which the mutation loop depends on: the same failure repeats only with the same files in the
// same order.
static std::vector<std::string> load_corpus(const char* dir) {
  std::vector<std::string> seeds;
  DIR* d = opendir(dir);
  if (!d) return seeds;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::string path = std::string(dir) + "/" + e->d_name;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) continue;
    std::string bytes;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, n);
    fclose(f);
    seeds.push_back(bytes);
  }
  closedir(d);
  return seeds;
}

int main(int argc, char** argv) {
  long iterations = argc > 1 ? atol(argv[1]) : 10000;
  std::vector<std::string> seeds;
  for (int i = 2; i < argc; i++) {
    std::vector<std::string> more = load_corpus(argv[i]);
    seeds.insert(seeds.end(), more.begin(), more.end());
  }
  // The loop below takes a remainder by seeds.size(), so the list must not be empty.
  if (seeds.empty()) seeds.push_back("");
  for (const std::string& s : seeds)
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());

  uint64_t state = 0x9E3779B97F4A7C15ull;  // fixed seed: a failing run repeats
  // Xorshift generator: a state of zero would produce only zeros, so the start value must be
  // nonzero.
  auto next = [&state]() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (long i = 0; i < iterations; i++) {
    std::string input = seeds[next() % seeds.size()];
    int edits = 1 + static_cast<int>(next() % 8);
    for (int e = 0; e < edits; e++) {
      uint64_t r = next();
      // The position may equal the size, which lets the inserting cases append: a 5-byte input
      // gives 0 to 5. Overwriting and erasing need an existing byte and check for it.
      size_t pos = input.empty() ? 0 : r % (input.size() + 1);
      switch ((r >> 32) % 5) {
        case 0: if (pos < input.size()) input[pos] = static_cast<char>(next()); break;
        case 1: input.insert(pos, 1, static_cast<char>(next())); break;
        // erase stops at the end of the string, so a count reaching past it is harmless.
        case 2: if (pos < input.size()) input.erase(pos, 1 + next() % 4); break;
        case 3: input.insert(pos, input.substr(0, next() % 64)); break;
        case 4: input.insert(pos, std::string(1 + next() % 300, static_cast<char>(next()))); break;
      }
      // Mutations start from a fresh seed copy, and eight edits add at most 2400 bytes, so only a
      // large seed reaches this cap.
      if (input.size() > 200000) input.resize(200000);
    }
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  }
  printf("%ld inputs passed\n", iterations + static_cast<long>(seeds.size()));
  return 0;
}
