#pragma once

// A sequence's audio graph: nodes, each with a component description and,
// once the graph is open, an audio unit whose parameters can be set.
#include "platform/musicplayer/MusicTypes.h"

typedef struct OpaqueAUGraph* AUGraph;
typedef struct OpaqueAudioUnit* AudioUnit;
typedef SInt32 AUNode;
typedef UInt32 AudioUnitParameterID;
typedef UInt32 AudioUnitScope;
typedef UInt32 AudioUnitElement;
typedef Float32 AudioUnitParameterValue;

struct AudioComponentDescription {
  UInt32 componentType;
  UInt32 componentSubType;
  UInt32 componentManufacturer;
  UInt32 componentFlags;
  UInt32 componentFlagsMask;
};

constexpr UInt32 kAudioUnitType_Output = FourCC('a', 'u', 'n', 't');
constexpr UInt32 kAudioUnitSubType_Output = FourCC('o', 'u', 't', ' ');
constexpr UInt32 kAudioUnitType_MusicDevice = FourCC('a', 'u', 'm', 'u');
constexpr UInt32 kAudioUnitSubType_Synthesizer = FourCC('f', 's', 'y', 'n');
constexpr AudioUnitScope kAudioUnitScope_Global = 0;

// The output unit's one parameter: a linear gain on everything the
// synthesizer renders, from 0 (silence) up; 1 leaves the level unchanged.
constexpr AudioUnitParameterID kOutputUnitParam_Volume = 14;

OSStatus AUGraphOpen(AUGraph graph);
OSStatus AUGraphGetNodeCount(AUGraph graph, UInt32* outNumberOfNodes);
OSStatus AUGraphGetIndNode(AUGraph graph, UInt32 index, AUNode* outNode);
// Either out argument may be null; the unit is available once the graph is open.
OSStatus AUGraphGetNodeInfo(AUGraph graph, AUNode node, AudioComponentDescription* outDescription,
                            AudioUnit* outAudioUnit);
OSStatus AUGraphAddNode(AUGraph graph, const AudioComponentDescription* description, AUNode* outNode);
OSStatus AUGraphRemoveNode(AUGraph graph, AUNode node);

OSStatus AudioUnitSetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue value,
                               UInt32 bufferOffsetInFrames);
OSStatus AudioUnitGetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue* outValue);
