// Sound seams of the read and decode path. This build has no sound back
// end: no track opens, so there is nothing to feed, service or reset, and a
// frame is never behind the sound.
#include "movie.h"

namespace flivo {

void ServiceSound(FlivoMovie*) {}
void FeedSoundTracks(FlivoMovie*) {}
bool IsBehindSound(FlivoMovie*) { return false; }
bool OpenSoundTrack(FlivoMovie*, int) { return false; }
void CloseSoundTracks(FlivoMovie* m) { S(m)->timingTrack = -1; }
void ResetSoundTracks(FlivoMovie*) {}

}  // namespace flivo
