#pragma once
// Owners for libavfilter's objects, each freed on every path.
extern "C" {
#include <libavfilter/avfilter.h>
}

#include <memory>

namespace corvelo {

struct FilterGraphFree {
  void operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }
};
struct FilterInOutFree {
  void operator()(AVFilterInOut* links) const { avfilter_inout_free(&links); }
};

// A graph owns its filters: they are freed with it.
using FilterGraphPtr = std::unique_ptr<AVFilterGraph, FilterGraphFree>;
using FilterInOutPtr = std::unique_ptr<AVFilterInOut, FilterInOutFree>;

}  // namespace corvelo
