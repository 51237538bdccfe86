#pragma once

// Cameras of a test's own: a device provider standing in for the system's cameras, whose cameras
// the test plugs in and pulls out. A camera's picture is one colour, named by the last part of its
// path after '-' (a test source pattern: "/dev/quillon-test-camera-red" shows red).

#include <gst/gst.h>

#include <string>
#include <vector>

// Registers the provider (after gst_init), with these cameras present when it starts.
bool RegisterTestCameras(std::vector<std::string> atStart);
// The provider, referenced; plug cameras in with gst_device_provider_device_add.
GstDeviceProvider* TestCameraProvider();
// A new camera at the path, referenced.
GstDevice* MakeTestCamera(const char* path);
