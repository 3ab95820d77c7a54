// FluidSynth renders with OpenMP.  libgomp is not built for ThreadSanitizer
// and synchronises its worker threads with bare futexes, so the sanitizer
// sees the memory it hands between them as raced.  Only libgomp's own calls
// are left out; everything of ours stays checked.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
  return "called_from_lib:libgomp.so.1\nrace:libgomp.so.1\n";
}
