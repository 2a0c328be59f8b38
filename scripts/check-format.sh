#!/usr/bin/env bash
# Fails when a C++ file git tracks under src/, tests/, bench/ or fuzz/ is not formatted as the
# committed .clang-format asks, and lists those files. Changes nothing.
exec "$(dirname "$0")/format.sh" --check
