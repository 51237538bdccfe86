// Profile card: asks for the profile when shown and fills itself from every profile reply.
.import "AccountInfoRules.js" as Rules

function clearTexts() {
    notice.text = "";
    nameText.text = "";
    ageText.text = "";
    levelText.value = "";
    mainRemainText.value = "";
    interestRemainText.value = "";
}

function onVisibleChanged() {
    Rules.askOnShow(root, AccountMgr, clearTexts);
}

function onResponseGetUserInfo(res) {
    var failure = Rules.failureOf(res);
    if (failure !== 0) {
        notice.show(AccountMgr, failure);
    }
    Rules.withProfile(res, function(info) {
        notice.text = "";
        root.headImage = "default_head_img.png";
        nameText.text = Rules.textOf(info.nickName);
        ageText.text = Rules.ageText(info);
        levelText.value = Rules.textOf(info.level);
        mainRemainText.value = Rules.textOf(info.mainRemain);
        interestRemainText.value = Rules.textOf(info.interestRemain);
    });
}

// A successful sign-out takes the card away; a failed one says why.
function onResponseLogOut(res) {
    if (res !== 0) {
        notice.show(AccountMgr, res, "登出失败：");
    }
}
