#pragma once

// What a test would give a program it should not have.
