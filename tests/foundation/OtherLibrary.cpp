// A loadable library that is not the HTTP plugin: it lacks the plugin's entry.
extern "C" __attribute__((visibility("default"))) int quilloras_other_library_v1() {
    return 1;
}
