/*
 * Reads three texts and then the tone data, each read advancing the parser.
 */
#include "ToneUploadResponse.h"

void ToneUploadResponse::parseCustom() {
    ResponseParser& p = parser();
    statusMessage_ = p.nextString();
    voiceFileKey_ = p.nextString();
    tempFileKey_ = p.nextString();
    file_ = p.nextData();
}
