/*
 * Keeps each graph as a list of nodes, each owning an audio unit and carrying an id from the
 * graph's counter, so removing a node shifts later indices but leaves the other nodes' ids
 * unchanged. A new graph starts with a synthesizer node and an output node. Opening only sets a
 * flag, and units are handed out only once it is set. The output unit's one parameter, volume, is
 * stored on the unit and passed to the synth engine together with the unit's graph.
 */
#include <cmath>
#include <new>

#include "GraphModel.h"
#include "SynthEngine.h"

namespace {

// Matches by id, not by position in the list; returns null when no node has that id.
GraphNode* FindNode(AUGraph graph, AUNode node) {
  for (GraphNode& n : graph->nodes)
    if (n.id == node) return &n;
  return nullptr;
}

// Only type and subtype are compared; manufacturer and flags are ignored.
bool IsOutput(const AudioComponentDescription& d) {
  return d.componentType == kAudioUnitType_Output && d.componentSubType == kAudioUnitSubType_Output;
}

}  // namespace

// Adds the synthesizer first, so a new graph has it at index 0 and the output at index 1; the
// statuses and ids are not kept.
OpaqueAUGraph::OpaqueAUGraph() {
  AudioComponentDescription synth = {kAudioUnitType_MusicDevice, kAudioUnitSubType_Synthesizer, 0, 0, 0};
  AudioComponentDescription output = {kAudioUnitType_Output, kAudioUnitSubType_Output, 0, 0, 0};
  AUNode ignored;
  AUGraphAddNode(this, &synth, &ignored);
  AUGraphAddNode(this, &output, &ignored);
}

// Returns the first output node's unit, or null once every output node has been removed.
OpaqueAudioUnit* OpaqueAUGraph::OutputUnit() const {
  for (const GraphNode& n : nodes)
    if (IsOutput(n.unit->description)) return n.unit.get();
  return nullptr;
}

OSStatus AUGraphOpen(AUGraph graph) {
  if (graph == nullptr) return kMusicErr_BadParameter;
  graph->open = true;
  return noErr;
}

OSStatus AUGraphGetNodeCount(AUGraph graph, UInt32* outNumberOfNodes) {
  if (graph == nullptr || outNumberOfNodes == nullptr) return kMusicErr_BadParameter;
  *outNumberOfNodes = UInt32(graph->nodes.size());
  return noErr;
}

OSStatus AUGraphGetIndNode(AUGraph graph, UInt32 index, AUNode* outNode) {
  if (graph == nullptr || outNode == nullptr) return kMusicErr_BadParameter;
  if (index >= graph->nodes.size()) return kMusicErr_NodeNotFound;
  *outNode = graph->nodes[index].id;
  return noErr;
}

OSStatus AUGraphGetNodeInfo(AUGraph graph, AUNode node, AudioComponentDescription* outDescription,
                            AudioUnit* outAudioUnit) {
  if (graph == nullptr) return kMusicErr_BadParameter;
  GraphNode* n = FindNode(graph, node);
  if (n == nullptr) return kMusicErr_NodeNotFound;
  // Checked before either out argument is written, so on a closed graph a call asking for both the
  // unit and the description gets neither.
  if (outAudioUnit && !graph->open) return kMusicErr_GraphNotOpen;
  if (outDescription) *outDescription = n->unit->description;
  if (outAudioUnit) *outAudioUnit = n->unit.get();
  return noErr;
}

OSStatus AUGraphAddNode(AUGraph graph, const AudioComponentDescription* description, AUNode* outNode) {
  if (graph == nullptr || description == nullptr || outNode == nullptr) return kMusicErr_BadParameter;
  // The nothrow new turns a failed allocation into a status; the unit keeps the graph so that
  // volume changes can name it to the synth engine.
  auto unit = std::unique_ptr<OpaqueAudioUnit>(new (std::nothrow) OpaqueAudioUnit{*description, graph});
  if (!unit) return kMusicErr_OutOfMemory;
  graph->nodes.push_back({graph->nextId++, std::move(unit)});
  *outNode = graph->nodes.back().id;
  return noErr;
}

// Erasing the node frees its unit, so any AudioUnit obtained earlier for that node must not be
// used afterwards.
OSStatus AUGraphRemoveNode(AUGraph graph, AUNode node) {
  if (graph == nullptr) return kMusicErr_BadParameter;
  for (auto it = graph->nodes.begin(); it != graph->nodes.end(); ++it)
    if (it->id == node) {
      graph->nodes.erase(it);
      return noErr;
    }
  return kMusicErr_NodeNotFound;
}

// Accepts exactly one combination: an output unit, the volume parameter, global scope, element 0.
// The buffer offset is ignored, and the parameter is checked before the value.
OSStatus AudioUnitSetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue value, UInt32) {
  if (unit == nullptr) return kMusicErr_BadParameter;
  if (!IsOutput(unit->description) || id != kOutputUnitParam_Volume || scope != kAudioUnitScope_Global ||
      element != 0)
    return kMusicErr_InvalidParameter;
  // FluidSynth takes a gain up to 10; at the base gain that is 50 times.
  if (!std::isfinite(value) || value < 0.0f || value > 50.0f) return kMusicErr_InvalidValue;
  // The stored value is what AudioUnitGetParameter returns; NaN, -0.1 or 50.1 never reach here,
  // while 0 and 50 do.
  unit->volume = value;
  SynthEngine::GraphVolumeChanged(unit->graph, unit->volume);
  return noErr;
}

OSStatus AudioUnitGetParameter(AudioUnit unit, AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue* outValue) {
  // Applies the same parameter check as the setter, so only the output unit's volume can be read.
  if (unit == nullptr || outValue == nullptr) return kMusicErr_BadParameter;
  if (!IsOutput(unit->description) || id != kOutputUnitParam_Volume || scope != kAudioUnitScope_Global ||
      element != 0)
    return kMusicErr_InvalidParameter;
  *outValue = unit->volume;
  return noErr;
}
