/*
 * Looks through ALSA's configuration tree for a PCM named "default" or "dmix".
 */
#include "AlsaDevices.h"

#include <alsa/asoundlib.h>

#include <cstring>

bool alsaEnumerationIsSafe() {
    snd_config_t* top = nullptr;
    if (snd_config_update_ref(&top) < 0 || !top)
        return true;
    bool found = false;
    snd_config_t* pcms = nullptr;
    if (snd_config_search(top, "pcm", &pcms) >= 0) {
        snd_config_iterator_t i, next;
        snd_config_for_each(i, next, pcms) {
            const char* id = nullptr;
            if (snd_config_get_id(snd_config_iterator_entry(i), &id) >= 0 && id &&
                (std::strcmp(id, "default") == 0 || std::strcmp(id, "dmix") == 0)) {
                found = true;
                break;
            }
        }
    }
    // The reference keeps the tree and the id strings inside it alive during the walk, so it is
    // dropped only after the loop.
    snd_config_unref(top);
    return found;
}
