.import "../LessonView/LessonViewApi.js" as LessonApi

// The lesson map: the phase list and the nodes of the shown phase. Runs in ClassView's scope.

function init() {
    view.config = JSON.parse(ClassMgr.GetClassConfig());
    view.phases = LessonApi.capLessons(JSON.parse(ClassMgr.GetClassPhases()));
    view.styles = JSON.parse(ClassMgr.GetClassStyle());
    phaseModel.clear();
    var current = 0;
    var list = view.phases.course_list;
    for (var i = 0; i < list.length; ++i) {
        var counts = LessonApi.phaseCounts(list[i]);
        phaseModel.append({ total: counts.total, opened: counts.opened });
        if (list[i].active) {
            current = i;
        }
    }
    view.currentPhase = -1;
    view.currentPhase = list.length > 0 ? current : -1;
}

function unInit() {
    view.currentPhase = -1;
    phaseModel.clear();
    nodeModel.clear();
    view.config = ({});
    view.phases = ({});
    view.styles = ({});
}

// The map uses style "1-1" whatever the phase; the phases differ only in their pictures.
function mapStyle() {
    return view.styles && view.styles["1-1"] ? view.styles["1-1"] : ({});
}

function phaseIcon(index) {
    var style = view.styles ? view.styles["1-" + index] : null;
    return style && style.lessonicon ? style.lessonicon : "";
}

function showPhase(index) {
    nodeModel.clear();
    view.bookableIndex = -1;
    scroll.contentY = 0;
    if (index < 0 || !view.phases.course_list || index >= view.phases.course_list.length) {
        return;
    }
    var phase = view.phases.course_list[index];
    view.bookableIndex = LessonApi.bookableIndex(phase);
    var lessons = phase.course_list || [];
    for (var i = 0; i < lessons.length; ++i) {
        nodeModel.append({ position: i });
    }
}

function lessonAt(position) {
    return view.phases.course_list[view.currentPhase].course_list[position];
}

function nodePoint(position) {
    var pts = mapStyle().pt || [];
    return pts[position] || { x: 0, y: 0 };
}

// Steps from where a running scroll is going, so quick presses add up.
function scrollBy(delta) {
    var maxY = Math.max(0, (mapStyle().mapheight || 0) - scroll.height);
    var from = scrollAnimation.running ? view.scrollTarget : scroll.contentY;
    view.scrollTarget = Math.max(0, Math.min(maxY, from + delta));
    scroll.contentY = view.scrollTarget;
}
