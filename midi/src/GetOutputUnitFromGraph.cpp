/*
 * Walks an audio graph's nodes in index order and returns, through unit, the audio unit of the
 * first output node with the plain output subtype. Any failing graph call ends the walk and
 * returns its status, and -1 means no such node exists.
 */
#include "SCoreAudioMidiPlayer.h"

OSStatus GetOutputUnitFromGraph(AUGraph& graph, AudioUnit& unit) {
  UInt32 count = 0;
  OSStatus status = AUGraphGetNodeCount(graph, &count);
  if (status != noErr) return status;
  for (UInt32 i = 0; i < count; ++i) {
    AUNode node;
    status = AUGraphGetIndNode(graph, i, &node);
    if (status != noErr) return status;
    AudioComponentDescription desc;
    status = AUGraphGetNodeInfo(graph, node, &desc, nullptr);
    if (status != noErr) return status;
    if (desc.componentType == kAudioUnitType_Output && desc.componentSubType == kAudioUnitSubType_Output)
      return AUGraphGetNodeInfo(graph, node, nullptr, &unit);
  }
  return -1;
}
