#!/usr/bin/env python3
"""The show's steps as a client received them, each read time-stamped.

  steps.py record OUTPUT STAMPS START COMMAND...
      Runs COMMAND (the time it starts, in seconds since the epoch, in
      START), its output copied to OUTPUT, and exits with its status. STAMPS
      gets a line per read: its time and the bytes received so far. (Python
      started first, its start-up delays none of the reads.)
  steps.py lateness SHOW STEP START STAMPS [PREFIX]
      Each step's arrival (its last byte) against START + n x STEP seconds,
      the show's bytes beginning PREFIX bytes into the output. Prints the
      number of steps that came before their time, the least lateness (the
      show's start as received), and, above that least, the median, 90th
      and 99th percentile and worst lateness of a step, in ms.
"""
import os
import subprocess
import sys
import time

PIECES = ("/\\", "__/=\\_", "___")
BANNERS = ("   PERO QUE PEDAZO DE LANDSCAPE   ", "  HUELEMELO   ")


def record(output, stamps, start, command):
    received = 0
    with open(output, "wb") as out, open(stamps, "w") as log:
        with open(start, "w") as f:
            f.write(f"{time.time():.6f}\n")
        client = subprocess.Popen(command, stdout=subprocess.PIPE)
        while chunk := os.read(client.stdout.fileno(), 65536):
            received += len(chunk)
            out.write(chunk)
            log.write(f"{time.time():.6f} {received}\n")
    return client.wait()


def step_ends(show_path):
    """Where each step's bytes end: banners come before their step's piece."""
    with open(show_path, "rb") as f:
        show = f.read().decode("ascii")
    ends, at = [], 0
    while at < len(show):
        for token in BANNERS + PIECES:
            if show.startswith(token, at):
                at += len(token)
                if token in PIECES:
                    ends.append(at)
                break
        else:
            sys.exit(f"steps.py: byte {at} of the show is no piece or banner")
    return ends


def arrivals(show_path, stamps_path, prefix=0):
    stamps = [line.split() for line in open(stamps_path)]
    stamps = [(float(t), int(n)) for t, n in stamps]
    times, i = [], 0
    for end in step_ends(show_path):
        while i < len(stamps) and stamps[i][1] < prefix + end:
            i += 1
        if i == len(stamps):
            break  # a show cut short: the check of its bytes says so
        times.append(stamps[i][0])
    return times


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(len(ordered) * fraction))]


def lateness(show_path, step, start, stamps_path, prefix=0):
    late = [t - start - n * step for n, t in enumerate(arrivals(show_path, stamps_path, prefix))]
    early = sum(1 for x in late if x < -0.001)  # a clock's reading apart
    least = min(late)
    above = [x - least for x in late]
    figures = (least, percentile(above, 0.5), percentile(above, 0.9), percentile(above, 0.99),
               max(above))
    print(early, *(f"{1000 * x:.2f}" for x in figures))


if __name__ == "__main__":
    command, arguments = sys.argv[1], sys.argv[2:]
    if command == "record":
        sys.exit(record(arguments[0], arguments[1], arguments[2], arguments[3:]))
    elif command == "lateness":
        lateness(arguments[0], float(arguments[1]), float(arguments[2]), arguments[3],
                 int(arguments[4]) if len(arguments) > 4 else 0)
    else:
        sys.exit(__doc__)
