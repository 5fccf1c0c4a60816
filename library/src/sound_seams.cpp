// Sound seams of the read and decode path until the sound back ends are
// linked in: no track opens, so nothing is fed, serviced or reset.
#include "movie.h"
namespace flivo {
void ServiceSound(FlivoMovie*) {}
void FeedSoundTracks(FlivoMovie*) {}
bool IsBehindSound(FlivoMovie*) { return false; }
bool OpenSoundTrack(FlivoMovie*, int) { return false; }
void CloseSoundTracks(FlivoMovie* m) { S(m)->timingTrack = -1; }
void ResetSoundTracks(FlivoMovie*) {}
uint32_t TimingTrackPlayed(FlivoMovie*) { return 0; }
uint32_t TimingTrackExpectedEnd(FlivoMovie*) { return 0; }
uint32_t TimingTrackSoundSkips(FlivoMovie*) { return 0; }
}  // namespace flivo
