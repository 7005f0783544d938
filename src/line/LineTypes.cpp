/*
 * Maps a fixed status code to its display text; a code not listed gives an empty string.
 */
#include "line/LineTypes.h"

QString fixedStatusText(int code) {
    switch (code) {
    case ST_AUTO_ANSWER:
        return LineTexts::AutoAnswer;
    case ST_NO_CONNECTION:
        return LineTexts::NoConnection;
    case ST_HANGING_UP:
        return LineTexts::HangingUp;
    case ST_WAVE_STOPPED:
        return LineTexts::WaveStopped;
    default:
        return {};
    }
}
