#!/usr/bin/env python3
"""Turns a bench_peers JSON run into the markdown table and the plot data.

tabulate.py RUN.json RESULTS.md COST.dat COMMAND
Medians over the repetitions; ratios are taken between engines of the same
run (ratio below 1: Sonomix needs less CPU).
"""
import json
import platform
import subprocess
import sys

ENGINES = [("sonomix", "Sonomix"), ("sdl_mixer", "SDL_mixer 1.2"),
           ("openal_soft", "OpenAL Soft"), ("sum_floor", "floor")]


def medians(run):
    """(name, arg) -> counters of the median aggregate (or the lone run)."""
    out = {}
    for b in run["benchmarks"]:
        if b.get("error_occurred"):
            sys.exit("bench_peers: %s failed: %s" % (b["name"], b.get("error_message")))
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        out[b["run_name"]] = b
    return out


def repetitions(run):
    names = [b["run_name"] for b in run["benchmarks"] if b.get("run_type") == "iteration"]
    return max(names.count(n) for n in set(names)) if names else 0


def version(package):
    try:
        return subprocess.run(["pkg-config", "--modversion", package], capture_output=True,
                              text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return "?"


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "?"


def main():
    run_path, md_path, dat_path, command = sys.argv[1:5]
    with open(run_path) as f:
        run = json.load(f)
    m = medians(run)
    voices = sorted({int(k.split("/")[2]) for k in m if k.startswith("mix/")})

    def ms(engine, n):
        return m["mix/%s/%d" % (engine, n)]["cpu_per_audio_s"] * 1000.0

    def diff(engine, n):
        return int(m["mix/%s/%d" % (engine, n)]["max_diff"])

    lines = [
        "# Sonomix side by side with SDL_mixer and OpenAL Soft",
        "",
        "N looping voices of 16-bit stereo 44100 Hz noise at per-voice volumes, 4096-frame",
        "blocks, 10 s of audio per iteration, every engine driven block by block on one thread",
        "(CPU time of that thread). Medians of %d repetitions in random interleaved order."
        % repetitions(run),
        "",
        "Made by `%s` on %s, %d CPUs, %s." % (command, cpu_model(), run["context"]["num_cpus"],
                                            run["context"]["date"]),
        "SDL_mixer %s, OpenAL Soft %s, libsndfile %s." % (version("SDL_mixer"), version("openal"),
                                                        version("sndfile")),
        "Sonomix used its %s kernels (SONOMIX_KERNELS names another set; the default is the"
        % run["context"].get("sonomix_kernels", "default"),
        "widest the processor runs).",
        "",
        "CPU milliseconds per second of audio (lower is better):",
        "",
        "| voices | Sonomix | SDL_mixer | OpenAL Soft | floor | Sonomix/SDL_mixer | Sonomix/OpenAL Soft | Sonomix/floor |",
        "|---:|---:|---:|---:|---:|---:|---:|---:|",
    ]
    dat = ["# voices sonomix sdl_mixer openal_soft sum_floor (CPU ms per audio second)"]
    for n in voices:
        s, d, o, f = (ms(e, n) for e, _ in ENGINES)
        lines.append("| %d | %.3f | %.3f | %.3f | %.3f | %.3f | %.3f | %.2f |"
                     % (n, s, d, o, f, s / d, s / o, s / f))
        dat.append("%d %.6f %.6f %.6f %.6f" % (n, s, d, o, f))
    lines += [
        "",
        "The floor reads the same sample bytes and adds them into a 32-bit buffer, nothing else.",
        "With 255 voices the sounds (about 45 MB) outgrow the caches and the floor itself waits",
        "on memory; with fewer it shows the arithmetic no mixer of this workload can avoid.",
        "",
        "Largest distance of one output block from the exact sum, in 16-bit steps (Sonomix:",
        "exact; SDL_mixer rounds each voice toward zero and clips after every voice; OpenAL Soft",
        "mixes in floating point):",
        "",
        "| voices | Sonomix | SDL_mixer | OpenAL Soft |",
        "|---:|---:|---:|---:|",
    ]
    for n in voices:
        lines.append("| %d | %d | %d | %d |" % (n, diff("sonomix", n), diff("sdl_mixer", n),
                                                diff("openal_soft", n)))
    ours, theirs = m.get("adpcm/sonomix"), m.get("adpcm/libsndfile")
    if ours and theirs:
        a, b = ours["items_per_second"] / 1e6, theirs["items_per_second"] / 1e6
        lines += [
            "",
            "IMA ADPCM decoding of the same codes (one mono stream of %s; libsndfile reads them"
            % "about 10 s",
            "as an IMA ADPCM WAVE file in memory, checked to give the same samples):",
            "",
            "| decoder | million samples/s |",
            "|---|---:|",
            "| Sonomix adpcm_decoder | %.1f |" % a,
            "| libsndfile | %.1f |" % b,
            "| ratio Sonomix/libsndfile | %.2f |" % (a / b),
        ]
    with open(md_path, "w") as f:
        f.write("\n".join(lines) + "\n")
    with open(dat_path, "w") as f:
        f.write("\n".join(dat) + "\n")


if __name__ == "__main__":
    main()
