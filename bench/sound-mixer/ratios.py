"""Ratios of OnCallback to memcpy CPU time from the runs ratios.sh made."""
import collections
import json
import statistics
import sys

out, rounds, binaries = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
VOICES = (1, 16, 64, 255)

for index, binary in enumerate(binaries):
    ratios = collections.defaultdict(list)
    times = collections.defaultdict(list)
    busy = collections.defaultdict(list)
    least = collections.defaultdict(lambda: float("inf"))
    for run in range(1, rounds + 1):
        with open(f"{out}/{index}.{run}.json") as f:
            results = [b for b in json.load(f)["benchmarks"] if b.get("run_type") == "iteration"]
        by_name = collections.defaultdict(list)
        for b in results:
            by_name[b["run_name"]].append(b)
            least[b["run_name"]] = min(least[b["run_name"]], b["cpu_time"])
        for v in VOICES:
            mix = statistics.median(b["cpu_time"] for b in by_name[f"BM_OnCallback/{v}"])
            copy = statistics.median(b["cpu_time"] for b in by_name[f"BM_Memcpy/{v}"])
            ratios[v].append(mix / copy)
            times[v].append(mix)
            busy[v].append(statistics.median(b["real_time"] / b["cpu_time"] for b in by_name[f"BM_OnCallback/{v}"]))
    print(f"{binary}: OnCallback CPU / memcpy CPU, median of {rounds} runs [spread]")
    for v in VOICES:
        r = ratios[v]
        print(f"  {v:3d} voices: {statistics.median(r):.2f} [{min(r):.2f}..{max(r):.2f}]"
              f"  OnCallback {statistics.median(times[v]) / 1000:.1f} us"
              f"  least disturbed {least[f'BM_OnCallback/{v}'] / least[f'BM_Memcpy/{v}']:.2f}"
              f"  wall/CPU {statistics.median(busy[v]):.2f}")
