/*
 * The base class must read its header first, since the tone's own fields follow it in the same
 * parser.
 */
#include "ToneResponse.h"

void ToneResponse::parseCustom() {
    MediaResponse::parseCustom();
    ResponseParser& p = parser();
    allowFavorite_ = p.nextBool();
    installTypeId_ = p.nextInteger();
    brewPlayerId_ = p.nextInteger();
    saveInShared_ = p.nextBool();
    // These reads keep installExtension_ and the later fields aligned.
    for (int i = 0; i < 3; ++i)
        p.nextString(); // sent, not used
    installExtension_ = p.nextString();
    installPath_ = p.nextString();
    maxPreviewTime_ = p.nextInteger();
    file_ = p.nextData();
}
