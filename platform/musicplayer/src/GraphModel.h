#pragma once

// The objects behind the graph and audio-unit handles.
#include <memory>
#include <vector>

#include "platform/musicplayer/AUGraph.h"

struct OpaqueAudioUnit {
  AudioComponentDescription description;
  OpaqueAUGraph* graph;
  Float32 volume = 1.0f;  // output units only
};

struct GraphNode {
  AUNode id;
  std::unique_ptr<OpaqueAudioUnit> unit;
};

struct OpaqueAUGraph {
  std::vector<GraphNode> nodes;
  AUNode nextId = 1;
  bool open = false;

  // A synthesizer node feeding an output node.
  OpaqueAUGraph();
  OpaqueAudioUnit* OutputUnit() const;
};
