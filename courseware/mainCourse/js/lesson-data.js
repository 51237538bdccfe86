// Which lesson this copy of the courseware belongs to. The lesson service writes its own
// version of this file into every package; this one serves an unpacked folder.
window.LessonData = { level: 0, unit: 0, lesson: 0, topic: "" };
